// Diffuse lighting per pixel on OpenGL ES 2.0: the base pass adds the ambient light and the main
// directional light, each further light adds its own share. Devices without the programs fall
// back to the vertex-lit shader.
Shader "Diffuse" {
Properties {
	_Color ("Main Color", Color) = (1,1,1,1)
	_MainTex ("Base (RGB)", 2D) = "white" {}
}
SubShader {
	Tags { "RenderType"="Opaque" }
	LOD 200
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
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
varying vec3 worldNormal;
varying vec2 uv;
void main() {
	gl_Position = glstate_matrix_mvp * _glesVertex;
	worldNormal = mat3(_Object2World) * _glesNormal;
	uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
uniform vec4 glstate_lightmodel_ambient;
varying vec3 worldNormal;
varying vec2 uv;
void main() {
	vec4 albedo = texture2D(_MainTex, uv) * _Color;
	float diffuse = max(0.0, dot(normalize(worldNormal), _WorldSpaceLightPos0.xyz));
	gl_FragColor = vec4(albedo.rgb * (glstate_lightmodel_ambient.rgb + _LightColor0.rgb * diffuse), albedo.a);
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
	Pass {
		Name "FORWARD"
		Tags { "LightMode" = "ForwardAdd" }
		ZWrite Off Blend One One Fog { Color (0,0,0,0) }
		Program "vp" {
			SubProgram "gles " {
				Keywords { "POINT" }
				"!!GLES
#ifdef VERTEX
attribute vec4 _glesVertex;
attribute vec3 _glesNormal;
attribute vec4 _glesMultiTexCoord0;
uniform mat4 glstate_matrix_mvp;
uniform mat4 _Object2World;
uniform vec4 _MainTex_ST;
varying vec3 worldNormal;
varying vec3 worldPosition;
varying vec2 uv;
void main() {
	gl_Position = glstate_matrix_mvp * _glesVertex;
	worldNormal = mat3(_Object2World) * _glesNormal;
	worldPosition = (_Object2World * _glesVertex).xyz;
	uv = _glesMultiTexCoord0.xy * _MainTex_ST.xy + _MainTex_ST.zw;
}
#endif
#ifdef FRAGMENT
uniform sampler2D _MainTex;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
varying vec3 worldNormal;
varying vec3 worldPosition;
varying vec2 uv;
void main() {
	vec4 albedo = texture2D(_MainTex, uv) * _Color;
	vec3 toLight = _WorldSpaceLightPos0.xyz - worldPosition * _WorldSpaceLightPos0.w;
	float diffuse = max(0.0, dot(normalize(worldNormal), normalize(toLight)));
	gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * diffuse, 0.0);
}
#endif
"
			}
		}
		Program "fp" {
			SubProgram "gles " {
				Keywords { "POINT" }
				"!!GLES"
			}
		}
	}
}
Fallback "VertexLit"
}
