// Diffuse lighting per pixel on OpenGL ES 2.0: the base pass adds the ambient light, the main
// directional light and up to four cheap point lights ("VERTEXLIGHT_ON"), each further light adds
// its own share in an additive pass (directional, point with the attenuation ramp, spot with its
// cookie). Devices without the programs (OpenGL ES 1.1) take the second sub-shader: the same
// sum lit per vertex by the fixed-function lights, the material's colour times the lights and the
// ambient, times the main texture, at the same scale as the passes above (no doubling, which the
// "VertexLit" shader's combiner has).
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
uniform vec4 glstate_lightmodel_ambient;
varying vec3 worldNormal;
varying vec3 worldPosition;
varying vec2 uv;
void main() {
	vec4 albedo = texture2D(_MainTex, uv) * _Color;
	float diffuse = max(0.0, dot(normalize(worldNormal), _WorldSpaceLightPos0.xyz));
	gl_FragColor = vec4(albedo.rgb * (glstate_lightmodel_ambient.rgb + _LightColor0.rgb * diffuse), albedo.a);
}
#endif
"
			}
			SubProgram "gles " {
				Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" }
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
uniform vec4 glstate_lightmodel_ambient;
uniform vec4 zentro_4LightPosX0;
uniform vec4 zentro_4LightPosY0;
uniform vec4 zentro_4LightPosZ0;
uniform vec4 zentro_4LightAtten0;
uniform vec4 zentro_LightColor0;
uniform vec4 zentro_LightColor1;
uniform vec4 zentro_LightColor2;
uniform vec4 zentro_LightColor3;
varying vec3 worldNormal;
varying vec3 worldPosition;
varying vec2 uv;
void main() {
	vec4 albedo = texture2D(_MainTex, uv) * _Color;
	vec3 n = normalize(worldNormal);
	float diffuse = max(0.0, dot(n, _WorldSpaceLightPos0.xyz));
	// The four cheap lights: 1 / (1 + d^2 x 25 / range^2); their colours arrive at twice the light's.
	vec4 toX = zentro_4LightPosX0 - worldPosition.x;
	vec4 toY = zentro_4LightPosY0 - worldPosition.y;
	vec4 toZ = zentro_4LightPosZ0 - worldPosition.z;
	vec4 lengthSq = toX * toX + toY * toY + toZ * toZ;
	vec4 ndotl = max(vec4(0.0), (toX * n.x + toY * n.y + toZ * n.z) * inversesqrt(max(lengthSq, vec4(0.000001))));
	vec4 weight = ndotl * 0.5 / (1.0 + lengthSq * zentro_4LightAtten0);
	vec3 cheap = zentro_LightColor0.rgb * weight.x + zentro_LightColor1.rgb * weight.y +
		zentro_LightColor2.rgb * weight.z + zentro_LightColor3.rgb * weight.w;
	gl_FragColor = vec4(albedo.rgb * (glstate_lightmodel_ambient.rgb + _LightColor0.rgb * diffuse + cheap), albedo.a);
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
			SubProgram "gles " {
				Keywords { "DIRECTIONAL" "VERTEXLIGHT_ON" }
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
uniform sampler2D _LightTexture0;
uniform mat4 _LightMatrix0;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
varying vec3 worldNormal;
varying vec3 worldPosition;
varying vec2 uv;
void main() {
	vec4 albedo = texture2D(_MainTex, uv) * _Color;
	// The light matrix scales by 1 / range: the ramp is read at the squared distance over range^2.
	vec3 lightCoord = (_LightMatrix0 * vec4(worldPosition, 1.0)).xyz;
	float attenuation = texture2D(_LightTexture0, vec2(dot(lightCoord, lightCoord), 0.5)).a;
	float diffuse = max(0.0, dot(normalize(worldNormal), normalize(_WorldSpaceLightPos0.xyz - worldPosition)));
	gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (diffuse * attenuation), 0.0);
}
#endif
"
			}
			SubProgram "gles " {
				Keywords { "SPOT" }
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
uniform sampler2D _LightTexture0;
uniform sampler2D _LightTextureB0;
uniform mat4 _LightMatrix0;
uniform vec4 _Color;
uniform vec4 _WorldSpaceLightPos0;
uniform vec4 _LightColor0;
varying vec3 worldNormal;
varying vec3 worldPosition;
varying vec2 uv;
void main() {
	vec4 albedo = texture2D(_MainTex, uv) * _Color;
	// xyz: the point in the light's space over the range; w: its depth scaled so that xy / w spans
	// the cone as -0.5..0.5. The cookie shapes the cone, the ramp fades it with distance.
	vec4 lightCoord = _LightMatrix0 * vec4(worldPosition, 1.0);
	float inFront = lightCoord.z > 0.0 ? 1.0 : 0.0;
	float cookie = texture2D(_LightTexture0, lightCoord.xy / lightCoord.w + 0.5).a;
	float attenuation = texture2D(_LightTextureB0, vec2(dot(lightCoord.xyz, lightCoord.xyz), 0.5)).a;
	float diffuse = max(0.0, dot(normalize(worldNormal), normalize(_WorldSpaceLightPos0.xyz - worldPosition)));
	gl_FragColor = vec4(albedo.rgb * _LightColor0.rgb * (diffuse * inFront * cookie * attenuation), 0.0);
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
			SubProgram "gles " {
				Keywords { "POINT" }
				"!!GLES"
			}
			SubProgram "gles " {
				Keywords { "SPOT" }
				"!!GLES"
			}
		}
	}
}
SubShader {
	Tags { "RenderType"="Opaque" }
	LOD 200
	Pass {
		Tags { "LightMode" = "Vertex" }
		Material {
			Diffuse [_Color]
			Ambient [_Color]
		}
		Lighting On
		SetTexture [_MainTex] {
			constantColor [_Color]
			Combine texture * primary, texture * constant
		}
	}
}
Fallback "VertexLit"
}
