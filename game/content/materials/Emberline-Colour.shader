// The game's colour shader for its soldiers, guns, effects and match surfaces: one colour, lit per
// vertex by the level's ambient light and its main directional light, of which every side keeps
// half: the side facing the light gets the other half in proportion to how squarely it faces it, so
// that the plain meshes read as solid shapes from every side. No texture.
// Devices without programs (OpenGL ES 1.1) take the second sub-shader, whose fixed-function pass
// gives the same colour: the GL lights the vertex with a half-strength light over a white ambient
// material, the texture stages add the other half of the light (its colour, as the device holds it
// for light 0, scaled by the lit alpha of one half) and multiply by the colour.
Shader "Emberline/Colour" {
Properties {
	_Color ("Colour", Color) = (1,1,1,1)
	_StageTex ("Stage texture (white)", 2D) = "white" {}
}
SubShader {
	Tags { "RenderType"="Opaque" }
	Pass {
		Name "FORWARD"
		Tags { "LightMode" = "ForwardBase" }
		Program "vp" {
			SubProgram "gles " {
				Keywords { "DIRECTIONAL" }
				"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 glstate_lightmodel_ambient;
varying lowp vec4 vColor;
void main() {
	gl_Position = glstate_matrix_mvp * _glesVertex;
	vec3 n = normalize(mat3(_Object2World) * _glesNormal);
	float share = max(dot(n, _WorldSpaceLightPos0.xyz), 0.0) * 0.5 + 0.5;
	vec3 light = glstate_lightmodel_ambient.rgb + _LightColor0.rgb * share;
	vColor = vec4(min(_Color.rgb * light, vec3(1.0)), _Color.a);
}
#endif
#ifdef FRAGMENT
varying lowp vec4 vColor;
void main() {
	gl_FragColor = vColor;
}
#endif
"
			}
		}
		Program "fp" {
			SubProgram "gles " {
				Keywords { "DIRECTIONAL" }
				"!!GLES"
			}
		}
	}
}
SubShader {
	Tags { "RenderType"="Opaque" }
	Pass {
		Tags { "LightMode" = "Vertex" }
		Material {
			Ambient (1,1,1,1)
			Diffuse (0.5,0.5,0.5,0.5)
		}
		Lighting On
		SetTexture [_StageTex] {
			constantColor [zentro_LightColor0]
			Combine constant * primary alpha
		}
		SetTexture [_StageTex] {
			Combine previous + primary
		}
		SetTexture [_StageTex] {
			constantColor [_Color]
			Combine previous * constant, constant
		}
	}
}
Fallback Off
}
